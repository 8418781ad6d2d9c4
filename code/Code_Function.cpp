#include "Code_Function.h"
