// Program-wide variables: the global lock (app/uGlobalLock.h, kept in the core) and the
// bullet picture of the report pages.
#pragma once

#include "app/uGlobalLock.h"

class QPixmap;
class QWidget;

const QPixmap* IconBullet();

// The six outdoor-unit pictures the drawings use ("Image_VUQ4055", "Image_VUQ130", "Image_VUQ90",
// "Image_VUQ72", "Image_VUQ65", "Image_VUN"); nullptr for another name.
const QPixmap* ResourceDataPicture(const char* name);
