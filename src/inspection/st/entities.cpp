/*
 * Registers the containers' statistics and mapping pool once per process, through a static
 * initializer that later calls of initialize skip.
 */
#include "st/entities.hpp"

#include "utils/detail/container_storage.hpp"

namespace st::entities {

void initialize() {
    static const bool done = [] {
        entity_seqs::initialize();
        type_seqs::initialize();
        (void)utils::detail::container_storage::new_instance_pool(
            "Entities.Mappings-Hash_Mappings_Pool");
        return true;
    }();
    (void)done;
}

}  // namespace st::entities
