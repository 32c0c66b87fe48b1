#include "core/platform/property_list.h"

namespace nuvato {

std::error_code readLocalPropertyList(const Path&, PropertyListDictionary& dictionary) {
    dictionary.clear();
    return std::make_error_code(std::errc::function_not_supported);
}

} // namespace nuvato
