#ifndef ENMESSAGEFROMPLKCATEGORY_H
#define ENMESSAGEFROMPLKCATEGORY_H

// Categories of what PLK sends. The host defines the enumerators:
//     enum EnMessageFromPLKCategory : int { OpenProject = 20001, ... };
// The library treats every value as an opaque integer key.
enum EnMessageFromPLKCategory : int;

#endif
