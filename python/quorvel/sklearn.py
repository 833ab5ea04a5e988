"""scikit-learn estimators over quorvel's networks.

ValueUnitClassifier and ValueUnitRegressor train one quorvel.Network pattern by pattern, as
quorvel-train does; `type` chooses the unit types ("value", "intdev", "hybrid1", "hybrid2"), and
every other setting of quorvel.Network is a parameter of the same name and default. Inputs are
used as given: scale them in a Pipeline (StandardScaler, MinMaxScaler) as for any other
estimator; float32 and integer inputs are converted to float64.

    from sklearn.pipeline import make_pipeline
    from sklearn.preprocessing import StandardScaler
    from quorvel.sklearn import ValueUnitClassifier
    model = make_pipeline(StandardScaler(), ValueUnitClassifier(hidden=4, random_state=1))
    model.fit(X, y).score(X, y)
"""

import numpy as np
from sklearn.base import BaseEstimator, ClassifierMixin, RegressorMixin
from sklearn.utils import check_random_state
from sklearn.utils.multiclass import check_classification_targets
from sklearn.utils.validation import check_is_fitted, column_or_1d

from . import Network, Patterns

_SETTINGS = ("type", "hidden", "direct", "fixed_order", "freeze_thresholds", "rate", "hit_criterion", "epochs",
             "no_max_epochs", "no_all_hits", "print_interval", "weight_max", "weight_min", "weight_sign",
             "threshold_max", "threshold_min", "threshold_sign")


class _NetworkEstimator(BaseEstimator):
    """What both estimators share: the settings, the seed and one training run."""

    def __init__(self, type="value", hidden=None, direct=False, fixed_order=False, freeze_thresholds=False,
                 rate=None, hit_criterion=0.01, epochs=1000, no_max_epochs=False, no_all_hits=False,
                 print_interval=100, weight_max=0.1, weight_min=0.0, weight_sign="both", threshold_max=0.0,
                 threshold_min=0.0, threshold_sign="both", random_state=None):
        self.type = type
        self.hidden = hidden
        self.direct = direct
        self.fixed_order = fixed_order
        self.freeze_thresholds = freeze_thresholds
        self.rate = rate
        self.hit_criterion = hit_criterion
        self.epochs = epochs
        self.no_max_epochs = no_max_epochs
        self.no_all_hits = no_all_hits
        self.print_interval = print_interval
        self.weight_max = weight_max
        self.weight_min = weight_min
        self.weight_sign = weight_sign
        self.threshold_max = threshold_max
        self.threshold_min = threshold_min
        self.threshold_sign = threshold_sign
        self.random_state = random_state

    def _seed(self):
        """The run's seed: an int random_state is the seed itself (as quorvel-train --seed), a
        RandomState draws one, None takes one from the clock (kept in seed_)."""
        if self.random_state is None:
            return None
        if isinstance(self.random_state, (int, np.integer)) and not isinstance(self.random_state, bool):
            if self.random_state < 0:
                raise ValueError(f"random_state: a seed is a whole number from 0, not {self.random_state}")
            return int(self.random_state)
        return int(check_random_state(self.random_state).randint(np.iinfo(np.int32).max))

    def _fit_network(self, X, targets):
        settings = {name: getattr(self, name) for name in _SETTINGS}
        if settings["hidden"] is None:
            del settings["hidden"]
        self.network_ = Network(Patterns(X, targets), **settings)
        self.result_ = self.network_.train(seed=self._seed())
        self.seed_ = self.result_.seed
        return self

    def _outputs(self, X):
        check_is_fitted(self, "network_")
        X = self._validate_data(X, dtype=np.float64, reset=False)
        return self.network_.responses(X)

    def _more_tags(self):
        return {"requires_y": True}


class ValueUnitClassifier(ClassifierMixin, _NetworkEstimator):
    """A classifier trained as quorvel-train trains a network: one output unit per class, whose
    targets are one-of-N (1 for the pattern's class, 0 for the others).

    predict gives the class of the most active output unit. predict_proba normalises the output
    units' activities so that each row sums to 1 (a row of all-zero activities gives every
    class the same share): the activities of sigmoid and value units are not probabilities,
    and these shares are not calibrated ones.

    Parameters are those of quorvel.Network (same names and defaults, but `type` defaults to
    "value"), and random_state: an int is the run's seed, as quorvel-train --seed; None takes a
    seed from the clock.

    Attributes: classes_, network_ (the trained quorvel.Network), result_ (its RunResult),
    seed_ (the seed it was trained with), n_features_in_.

    Every check of sklearn.utils.estimator_checks.check_estimator applies and passes; none is
    skipped. A fitted classifier pickles (its network through the network file's text).
    """

    def fit(self, X, y):
        X, y = self._validate_data(X, y, dtype=np.float64, y_numeric=False)
        y = column_or_1d(y, warn=True)
        check_classification_targets(y)
        self.classes_, index = np.unique(y, return_inverse=True)
        return self._fit_network(X, np.eye(len(self.classes_))[index])

    def predict_proba(self, X):
        outputs = self._outputs(X)
        sums = outputs.sum(axis=1, keepdims=True)
        share = np.full_like(outputs, 1.0 / max(outputs.shape[1], 1))
        np.divide(outputs, sums, out=share, where=sums > 0)
        return share

    def predict(self, X):
        outputs = self._outputs(X)
        return self.classes_[np.argmax(outputs, axis=1)]


class ValueUnitRegressor(RegressorMixin, _NetworkEstimator):
    """A regressor trained as quorvel-train trains a network: one output unit per target.

    The activities of sigmoid and value output units lie between 0 and 1, so with scale_targets
    (the default) each target is mapped linearly onto 0..1 by its smallest and largest training
    value for training, and the outputs are mapped back for predict. With scale_targets=False
    the targets are used as given (as a pattern file's would be).

    Parameters are those of quorvel.Network (same names and defaults, but `type` defaults to
    "value"), random_state as for ValueUnitClassifier, and scale_targets.

    Attributes: network_, result_, seed_, n_features_in_, and with scale_targets target_min_
    and target_span_.

    The checks of sklearn.utils.estimator_checks.check_estimator pass, with one relaxed by the
    tags: "poor_score" skips the training-score bound of check_regressors_train (R^2 above 0.5
    on its data set). Its target is linear in the inputs; a value unit's activity rises and
    falls again around its mean, so value output units at the trainer's default rate (0.01)
    fit it poorly in 1000 epochs (R^2 near 0.12), while sigmoid units (type="intdev") reach
    0.81 with the defaults. Everything else in that check still runs. A fitted regressor
    pickles.
    """

    def __init__(self, type="value", hidden=None, direct=False, fixed_order=False, freeze_thresholds=False,
                 rate=None, hit_criterion=0.01, epochs=1000, no_max_epochs=False, no_all_hits=False,
                 print_interval=100, weight_max=0.1, weight_min=0.0, weight_sign="both", threshold_max=0.0,
                 threshold_min=0.0, threshold_sign="both", random_state=None, scale_targets=True):
        super().__init__(type=type, hidden=hidden, direct=direct, fixed_order=fixed_order,
                         freeze_thresholds=freeze_thresholds, rate=rate, hit_criterion=hit_criterion, epochs=epochs,
                         no_max_epochs=no_max_epochs, no_all_hits=no_all_hits, print_interval=print_interval,
                         weight_max=weight_max, weight_min=weight_min, weight_sign=weight_sign,
                         threshold_max=threshold_max, threshold_min=threshold_min, threshold_sign=threshold_sign,
                         random_state=random_state)
        self.scale_targets = scale_targets

    def fit(self, X, y):
        X, y = self._validate_data(X, y, dtype=np.float64, y_numeric=True, multi_output=True)
        targets = y.reshape(len(y), -1)
        self.flat_ = y.ndim == 1
        if self.scale_targets:
            self.target_min_ = targets.min(axis=0) if len(targets) else np.zeros(targets.shape[1])
            with np.errstate(over="ignore"):
                span = (targets.max(axis=0) if len(targets) else np.ones(targets.shape[1])) - self.target_min_
            if not np.all(np.isfinite(span)):
                raise ValueError("y: the targets range over more than a float64 holds; scale them first "
                                 "or pass scale_targets=False")
            self.target_span_ = np.where(span > 0, span, 1.0)
            targets = (targets - self.target_min_) / self.target_span_
        return self._fit_network(X, targets)

    def _more_tags(self):
        return {"requires_y": True, "multioutput": True, "poor_score": True}

    def predict(self, X):
        outputs = self._outputs(X)
        if self.scale_targets:
            outputs = outputs * self.target_span_ + self.target_min_
        return outputs.ravel() if self.flat_ else outputs
