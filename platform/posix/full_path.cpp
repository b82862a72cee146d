/*
 * Calls a name full on a leading '/' or a ':' in second place; an empty name is not.
 */
#include "platform/full_path.h"

int IsFullPathName(const char* name) {
  return name[0] == '/' || (name[0] != '\0' && name[1] == ':');
}
