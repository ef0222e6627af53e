#include "items_fixture.h"
