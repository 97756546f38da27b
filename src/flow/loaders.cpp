#include "flow/loaders.h"
