#ifndef QUORVEX_CATALOGUE_SAVE_META_COMMON_H
#define QUORVEX_CATALOGUE_SAVE_META_COMMON_H

#include <mutex>

#include "quorvex/dwb_lock.h"
#include "quorvex/save_meta.h"

// What the source files of CSaveMeta share: the scoped guard and the small texts of traces.
namespace save_meta {

// Every member holds the object's lock for its whole body; the guard releases it on every
// return.
using CLockHolder = std::lock_guard<CDwbLock>;

// The trace mark of a result: "[R]" for success, "[E]" for an error.
inline const char* Mark(int code) {
    return code == DWB_OK ? "[R]" : "[E]";
}

inline const char* OrNull(const char* text) {
    return text ? text : "NULL";
}

}  // namespace save_meta

#endif  // QUORVEX_CATALOGUE_SAVE_META_COMMON_H
