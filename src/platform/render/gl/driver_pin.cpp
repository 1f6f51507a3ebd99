#include "platform/render/gl/driver_pin.h"

#include "platform/core/sanitizers.h"

#if defined(LAPDASH_ASAN) && defined(__linux__) && !defined(__ANDROID__)
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#endif

namespace lapdash {

void PinGlDriversForLeakChecks() {
#if defined(LAPDASH_ASAN) && defined(__linux__) && !defined(__ANDROID__)
  // Mesa unloads its driver when the last context goes; opening the loaded driver again with
  // RTLD_NODELETE keeps it mapped until exit.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        static constexpr const char* kGlLibraries[] = {
            "_dri.so", "libgallium", "libGL.so", "libGLX", "libEGL", "libglapi", "libGLdispatch"};
        const char* name = info->dlpi_name;
        bool gl = false;
        for (const char* part : kGlLibraries)
          gl = gl || (name && std::strstr(name, part));
        if (gl) {
          if (void* handle = dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
            dlclose(handle);  // the NODELETE mark stays
        }
        return 0;
      },
      nullptr);
#endif
}

}  // namespace lapdash
