/*
 * Defines the virtual destructor through which derived parameters can be deleted by base pointer.
 */
#include "IPLKMessageParam.h"

IPLKMessageParam::~IPLKMessageParam() = default;
