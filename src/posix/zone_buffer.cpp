/*
 * Reserves static storage for one zone file's bytes.
 */
#include "zone_buffer.hpp"

// Without an initializer, it starts as all zeros.
alignas(8) unsigned char zone_bytes[ZONE_FILE_LIMIT];
