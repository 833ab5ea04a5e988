#include "frame/page_frame.h"
// Implementation in progress.
