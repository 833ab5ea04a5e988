#pragma once
// The Explore page's pictures, each its own view and file: the network diagram, the decision
// surface and the error curve.

#include "explore/decision_surface.h"
#include "explore/error_curve.h"
#include "explore/explore_view.h"
#include "explore/network_diagram.h"
