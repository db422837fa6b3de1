/*
 * Keeps one process-wide atomic pointer to the installed picture functions, which
 * SetPictureSupport swaps and PictureSupport hands out or raises for.
 */
#include "platform/graphics/PictureSupport.h"

#include <atomic>
#include <utility>

namespace ampwise {

namespace {

std::atomic<const TPictureSupport*>& Installed()
{
  // Created on first use, so that a unit can install its table during static initialisation.
  static std::atomic<const TPictureSupport*> support{nullptr};
  return support;
}

}  // namespace

const TPictureSupport& PictureSupport()
{
  const TPictureSupport* support = Installed().load();
  if (!support)
    throw EInvalidGraphic("This program cannot read or draw pictures: it is built without the painting part.");
  return *support;
}

const TPictureSupport* SetPictureSupport(const TPictureSupport* support)
{
  return Installed().exchange(support);
}

}  // namespace ampwise
