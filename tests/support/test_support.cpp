// Implementation in progress: see test_support.h.
#include "support/test_support.h"
