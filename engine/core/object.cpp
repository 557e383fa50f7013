/*
 * Ties each Object to a counted Lifeline and a rising instance id.
 */
#include "engine/core/object.h"

namespace dravik {

namespace {
uint64_t nextInstanceId = 1;
}

void Lifeline::Release() {
    if (--holders == 0) delete this;
}

Object::Object() : lifeline(new Lifeline), instanceId(nextInstanceId++) { lifeline->target = this; }

Object::~Object() {
    // Cleared before Release, which may free the lifeline.
    lifeline->target = nullptr;
    lifeline->Release();
}

}  // namespace dravik
