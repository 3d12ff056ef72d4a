// The silent abort that handlers throw to cancel an action; the error boundary swallows it.
#pragma once

#include "platform/data/DB.h"
