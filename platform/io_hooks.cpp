/*
 * Starts the replaceable call table off with the system's own functions.
 */
#include "platform/io_hooks.h"

#include <unistd.h>

const plat_io_calls plat_io_system = {::read, ::write, ::close, ::unlink, ::pwrite};

plat_io_calls plat_io = plat_io_system;
