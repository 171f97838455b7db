#include "model/scope.hpp"
