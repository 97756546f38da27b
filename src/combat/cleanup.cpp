#include "combat/cleanup.h"
