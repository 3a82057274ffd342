#pragma once
// Marks the names qmxnet exports; everything else in the library is built hidden.
#define QMXNET_EXPORT __attribute__((visibility("default")))
