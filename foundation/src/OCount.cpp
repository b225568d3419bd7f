#include "foundation/OCount.h"
