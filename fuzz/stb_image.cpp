// The stb image decoder and writer, built with the fuzz targets' sanitizers (the game links the
// system's prebuilt copy instead).
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>
