/*
 * Makes Animator and Animation known to the type registry in one free function.
 */
#include "engine/anim/anim_types.h"

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/core/type_info.h"

namespace dravik {
void RegisterAnimTypes() {
    Types::Register<Animator>();
    Types::Register<Animation>();
}
}  // namespace dravik
