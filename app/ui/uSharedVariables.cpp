/*
 * Gives out shared pictures from the resource form by name.
 */
#include "app/ui/uSharedVariables.h"

#include "app/ui/uForm_Resource.h"

#include <QString>

#include <cstring>

const QPixmap* IconBullet() { return FormResource()->Picture("ICON_BULLET"); }

const QPixmap* ResourceDataPicture(const char* name) {
  static const char* const names[] = {"Image_VUQ4055", "Image_VUQ130", "Image_VUQ90",
                                      "Image_VUQ72",   "Image_VUQ65",  "Image_VUN"};
  // The match is exact, case included; name must not be null, as strcmp reads it.
  for (const char* n : names)
    if (std::strcmp(n, name) == 0) return FormResource()->Picture(QString::fromLatin1(name));
  return nullptr;
}
