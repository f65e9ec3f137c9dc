// The driver's own Java classes (driver/java/*.java), compiled by the build
// for the oldest Java the driver runs on and carried in the library, to be
// defined with DefineClass where they are needed.
#pragma once

#include <cstddef>
#include <cstring>

struct embedded_class {
  const char *name;  // slash form, e.g. "org/stelvane/driver/DriverRegistration"
  const unsigned char *bytes;
  size_t size;
};

extern const embedded_class embedded_classes[];
extern const size_t embedded_class_count;

// The class of that name, or null.
inline const embedded_class *find_embedded_class(const char *name) {
  for (size_t i = 0; i < embedded_class_count; ++i)
    if (strcmp(embedded_classes[i].name, name) == 0) return &embedded_classes[i];
  return nullptr;
}
