# The online test game's routines at the American release's addresses. Each one keeps the
# game's register conventions and jumps on to its body in C with ra untouched, so that code
# hooked at its first instruction can return to the caller at once.
    .set noreorder

# open_level(a0 = 0, a1 = level)
    .section .text.open_level, "ax"
    .globl open_level
open_level:
    j     open_level_body
    nop

# The point reached right after every object update.
    .section .text.after_object_update, "ax"
    .globl after_object_update
after_object_update:
    jr    $ra
    nop

# create_object(a0 = kind, a1, a2, a3, two words on the stack) -> v0 = the object or 0
    .section .text.create_object, "ax"
    .globl create_object
create_object:
    j     create_object_body
    nop

# remove_object(a0 = object, a1)
    .section .text.remove_object, "ax"
    .globl remove_object
remove_object:
    j     remove_object_body
    nop

# update_object(a0 = object)
    .section .text.update_object, "ax"
    .globl update_object
update_object:
    j     update_object_body
    nop

# animation_step(s1 = object)
    .section .text.animation_step, "ax"
    .globl animation_step
animation_step:
    j     animation_step_body
    move  $a0, $s1

# object_logic(a0 = object) -> v0
    .section .text.object_logic, "ax"
    .globl object_logic
object_logic:
    j     object_logic_body
    nop

# step_animation(a0 = object): the animation step with the object in s1.
    .text
    .globl step_animation
step_animation:
    addiu $sp, $sp, -24
    sw    $ra, 16($sp)
    sw    $s1, 20($sp)
    jal   animation_step
    move  $s1, $a0
    lw    $ra, 16($sp)
    lw    $s1, 20($sp)
    jr    $ra
    addiu $sp, $sp, 24
