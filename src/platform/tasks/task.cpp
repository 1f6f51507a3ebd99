/*
 * Turns a task status into static text; a value cast from outside the four enumerators gives
 * "unknown".
 */
#include "platform/tasks/task.h"

namespace lapdash {

const char* TaskStatusName(TaskStatus status) {
  switch (status) {
    case TaskStatus::Running:
      return "running";
    case TaskStatus::Succeeded:
      return "succeeded";
    case TaskStatus::Faulted:
      return "faulted";
    case TaskStatus::Canceled:
      return "canceled";
  }
  return "unknown";
}

}  // namespace lapdash
