// The fixture needs nothing but the console routine.
#include "console.h"
