/* Compiles the public header as C, so the ABI stays plain C. */
#include "include/meter_plugin.h"

int meter_plugin_header_compiles_as_c(void) { return (int)sizeof(MeterVariant); }
