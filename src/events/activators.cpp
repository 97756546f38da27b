#include "events/activators.h"
