#pragma once
// The Explore page's pictures, each its own view and file: the network diagram, the decision
// surface, the error curve, the weight diagram, the receptive fields, the cluster tree and the
// principal-components map.

#include "explore/decision_surface.h"
#include "explore/cluster_tree_view.h"
#include "explore/components_map.h"
#include "explore/error_curve.h"
#include "explore/explore_view.h"
#include "explore/network_diagram.h"
#include "explore/receptive_fields.h"
#include "explore/weight_diagram.h"
