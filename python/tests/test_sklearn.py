"""The scikit-learn estimators: scikit-learn's own estimator checks, and that they are the
engine's networks (the same run as quorvel.Network with one-of-N targets and the same seed)."""

import pickle

import numpy as np
import pytest
from sklearn.datasets import load_iris, make_regression
from sklearn.pipeline import make_pipeline
from sklearn.preprocessing import StandardScaler
from sklearn.utils.estimator_checks import parametrize_with_checks

import quorvel
from quorvel.sklearn import ValueUnitClassifier, ValueUnitRegressor


@parametrize_with_checks([ValueUnitClassifier(), ValueUnitRegressor()])
def test_scikit_learn_checks(estimator, check):
    check(estimator)


@pytest.fixture(scope="module")
def iris():
    X, y = load_iris(return_X_y=True)
    return StandardScaler().fit_transform(X), y


@pytest.mark.parametrize("type", ["value", "intdev", "hybrid1", "hybrid2"])
def test_the_classifier_is_the_network_with_one_of_n_targets(iris, type):
    X, y = iris
    model = ValueUnitClassifier(type=type, hidden=3, epochs=200, random_state=17).fit(X, y)
    net = quorvel.Network(quorvel.Patterns(X, np.eye(3)[y]), type=type, hidden=3, epochs=200)
    result = net.train(seed=17)
    assert (model.result_.epochs, model.result_.sse, model.seed_) == (result.epochs, result.sse, 17)
    for key, table in net.weights.items():
        assert table.tobytes() == model.network_.weights[key].tobytes()
    outputs = net.responses(X)
    assert np.array_equal(model.predict(X), np.argmax(outputs, axis=1))
    assert np.array_equal(model.predict_proba(X), outputs / outputs.sum(axis=1, keepdims=True))


def test_labels_of_any_kind_and_probabilities(iris):
    X, y = iris
    names = np.array(["setosa", "versicolor", "virginica"])[y]
    model = make_pipeline(StandardScaler(), ValueUnitClassifier(hidden=3, random_state=2)).fit(X, names)
    assert list(model.classes_) == ["setosa", "versicolor", "virginica"]
    assert model.score(X, names) > 0.9
    proba = model.predict_proba(X)
    assert proba.shape == (150, 3) and np.allclose(proba.sum(axis=1), 1.0) and (proba >= 0).all()
    assert np.array_equal(model.classes_[proba.argmax(axis=1)], model.predict(X))


@pytest.mark.parametrize("dtype", [np.float32, np.int32])
def test_inputs_of_other_types_are_converted(iris, dtype):
    X, y = iris
    X = (X * 4).astype(dtype)
    a = ValueUnitClassifier(epochs=100, random_state=1).fit(X, y)
    b = ValueUnitClassifier(epochs=100, random_state=1).fit(X.astype(np.float64), y)
    assert np.array_equal(a.predict_proba(X), b.predict_proba(X.astype(np.float64)))


@pytest.mark.parametrize("model", [ValueUnitClassifier(epochs=100, random_state=5),
                                   ValueUnitRegressor(type="intdev", epochs=100, random_state=5)])
def test_a_fitted_estimator_pickles(iris, model):
    X, y = iris
    model.fit(X, y)
    copy = pickle.loads(pickle.dumps(model))
    assert np.array_equal(copy.predict(X), model.predict(X))
    assert copy.result_.sse == model.result_.sse


def test_a_seed_from_the_clock_is_kept(iris):
    X, y = iris
    first = ValueUnitClassifier(epochs=50).fit(X, y)
    again = ValueUnitClassifier(epochs=50, random_state=first.seed_).fit(X, y)
    assert np.array_equal(first.predict_proba(X), again.predict_proba(X))
    with pytest.raises(ValueError, match="random_state"):
        ValueUnitClassifier(random_state=-1).fit(X, y)


def test_settings_are_refused_as_the_network_refuses_them(iris):
    X, y = iris
    with pytest.raises(ValueError, match="^rate: Learning Rate: Learning rate cannot be negative"):
        ValueUnitClassifier(rate=-1).fit(X, y)
    with pytest.raises(ValueError, match="^type: not one of"):
        ValueUnitRegressor(type="relu").fit(X, y)


def test_regression_with_sigmoid_units():
    X, y = make_regression(n_samples=200, n_features=4, noise=5.0, random_state=0)
    model = ValueUnitRegressor(type="intdev", hidden=4, random_state=3).fit(X / X.std(), y)
    assert model.score(X / X.std(), y) > 0.9
    two = np.column_stack([y, -2 * y])
    multi = ValueUnitRegressor(type="intdev", hidden=4, random_state=3).fit(X / X.std(), two)
    assert multi.predict(X[:5] / X.std()).shape == (5, 2)


def test_unscaled_targets_are_the_networks():
    X = np.random.default_rng(4).uniform(size=(30, 2))
    y = 0.2 + 0.6 * X[:, 0] * X[:, 1]
    model = ValueUnitRegressor(type="hybrid2", scale_targets=False, epochs=300, random_state=8).fit(X, y)
    net = quorvel.Network(quorvel.Patterns(X, y), type="hybrid2", epochs=300)
    net.train(seed=8)
    assert np.array_equal(model.predict(X), net.responses(X).ravel())
    scaled = ValueUnitRegressor(type="hybrid2", epochs=300, random_state=8).fit(X, y)
    span = y.max() - y.min()
    assert np.allclose(scaled.network_.patterns.targets.ravel(), (y - y.min()) / span)


def test_targets_too_wide_to_scale_are_refused_by_name():
    # Every target is finite, but their range is not: the refusal is about y, not about a
    # "not finite" target the caller never gave.
    X = np.array([[0.0], [1.0], [2.0]])
    y = np.array([1e308, -1e308, 0.0])
    with pytest.raises(ValueError, match="^y: the targets range over more than a float64 holds"):
        ValueUnitRegressor(random_state=1).fit(X, y)
