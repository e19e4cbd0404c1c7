#pragma once
// The pointers of a null-terminated argument list, for the create(first, ...) factories.
#include <cstdarg>
#include <vector>

namespace engine {

// args is what va_start gave after first; the caller still calls va_end.
template <class T>
std::vector<T*> nullTerminatedList(T* first, va_list args) {
    std::vector<T*> list;
    for (T* p = first; p; p = va_arg(args, T*)) list.push_back(p);
    return list;
}

}  // namespace engine
