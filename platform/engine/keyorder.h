#pragma once

#include "tabledef.h"
#include "value.h"

namespace engine {

// The order of an index's keys, the same in every driver: a blank key first, then numbers by
// value, then text (case-insensitively in a case-insensitive index, else byte by byte).
// <0, 0 or >0 as `a` sorts before, with or after `b`.
int compareKeys(const IndexDef& index, const Value& a, const Value& b);
// Two stored values are the same when both are blank, both numbers of equal value or both the
// same bytes of text: what SQL's IS compares.
bool sameValue(const Value& a, const Value& b);

// A number that grows with the key in that order, to place a scroll bar's thumb between the
// lowest and the highest key: a number's value, a text's collation fraction in [0, 1).
double keyScale(const Value& key);
// A key of the same kind as `sample` whose scale is about `scale`: the inverse of keyScale.
Value keyAtScale(double scale, const Value& sample);

}  // namespace engine
