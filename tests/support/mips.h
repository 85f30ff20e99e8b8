// Tiny MIPS I encoder for building instruction sequences in tests.
#pragma once
#include <cstdint>

namespace mips {

using u32 = std::uint32_t;

enum Reg : u32 {
    zero = 0, at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7,
    s0, s1, s2, s3, s4, s5, s6, s7, t8, t9, k0, k1, gp, sp, fp, ra
};

constexpr u32 r(u32 funct, u32 rs, u32 rt, u32 rd, u32 sa = 0) {
    return (rs << 21) | (rt << 16) | (rd << 11) | (sa << 6) | funct;
}
constexpr u32 i(u32 op, u32 rs, u32 rt, u32 imm) { return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF); }

constexpr u32 nop() { return 0; }
constexpr u32 sll(u32 rd, u32 rt, u32 sa) { return r(0, 0, rt, rd, sa); }
constexpr u32 jr(u32 rs) { return r(8, rs, 0, 0); }
constexpr u32 jalr(u32 rd, u32 rs) { return r(9, rs, 0, rd); }
constexpr u32 syscall(u32 code = 0) { return (code << 6) | 12; }
constexpr u32 brk(u32 code = 0) { return (code << 6) | 13; }
constexpr u32 mfhi(u32 rd) { return r(16, 0, 0, rd); }
constexpr u32 mflo(u32 rd) { return r(18, 0, 0, rd); }
constexpr u32 mult(u32 rs, u32 rt) { return r(24, rs, rt, 0); }
constexpr u32 multu(u32 rs, u32 rt) { return r(25, rs, rt, 0); }
constexpr u32 div(u32 rs, u32 rt) { return r(26, rs, rt, 0); }
constexpr u32 divu(u32 rs, u32 rt) { return r(27, rs, rt, 0); }
constexpr u32 add(u32 rd, u32 rs, u32 rt) { return r(32, rs, rt, rd); }
constexpr u32 addu(u32 rd, u32 rs, u32 rt) { return r(33, rs, rt, rd); }
constexpr u32 sub(u32 rd, u32 rs, u32 rt) { return r(34, rs, rt, rd); }
constexpr u32 subu(u32 rd, u32 rs, u32 rt) { return r(35, rs, rt, rd); }
constexpr u32 or_(u32 rd, u32 rs, u32 rt) { return r(37, rs, rt, rd); }
constexpr u32 slt(u32 rd, u32 rs, u32 rt) { return r(42, rs, rt, rd); }
constexpr u32 regimm(u32 rs, u32 rt, u32 offset) { return i(1, rs, rt, offset); }
constexpr u32 bltz(u32 rs, u32 offset) { return regimm(rs, 0, offset); }
constexpr u32 bgez(u32 rs, u32 offset) { return regimm(rs, 1, offset); }
constexpr u32 bltzal(u32 rs, u32 offset) { return regimm(rs, 0x10, offset); }
constexpr u32 bgezal(u32 rs, u32 offset) { return regimm(rs, 0x11, offset); }
constexpr u32 j(u32 target) { return (2u << 26) | ((target >> 2) & 0x03FFFFFF); }
constexpr u32 jal(u32 target) { return (3u << 26) | ((target >> 2) & 0x03FFFFFF); }
constexpr u32 beq(u32 rs, u32 rt, u32 offset) { return i(4, rs, rt, offset); }
constexpr u32 bne(u32 rs, u32 rt, u32 offset) { return i(5, rs, rt, offset); }
constexpr u32 addi(u32 rt, u32 rs, u32 imm) { return i(8, rs, rt, imm); }
constexpr u32 addiu(u32 rt, u32 rs, u32 imm) { return i(9, rs, rt, imm); }
constexpr u32 ori(u32 rt, u32 rs, u32 imm) { return i(13, rs, rt, imm); }
constexpr u32 lui(u32 rt, u32 imm) { return i(15, 0, rt, imm); }
constexpr u32 mfc0(u32 rt, u32 rd) { return (16u << 26) | (rt << 16) | (rd << 11); }
constexpr u32 mtc0(u32 rt, u32 rd) { return (16u << 26) | (4u << 21) | (rt << 16) | (rd << 11); }
constexpr u32 rfe() { return (16u << 26) | (16u << 21) | 16; }
constexpr u32 lb(u32 rt, u32 base, u32 off) { return i(32, base, rt, off); }
constexpr u32 lh(u32 rt, u32 base, u32 off) { return i(33, base, rt, off); }
constexpr u32 lwl(u32 rt, u32 base, u32 off) { return i(34, base, rt, off); }
constexpr u32 lw(u32 rt, u32 base, u32 off) { return i(35, base, rt, off); }
constexpr u32 lbu(u32 rt, u32 base, u32 off) { return i(36, base, rt, off); }
constexpr u32 lhu(u32 rt, u32 base, u32 off) { return i(37, base, rt, off); }
constexpr u32 lwr(u32 rt, u32 base, u32 off) { return i(38, base, rt, off); }
constexpr u32 sb(u32 rt, u32 base, u32 off) { return i(40, base, rt, off); }
constexpr u32 sh(u32 rt, u32 base, u32 off) { return i(41, base, rt, off); }
constexpr u32 swl(u32 rt, u32 base, u32 off) { return i(42, base, rt, off); }
constexpr u32 sw(u32 rt, u32 base, u32 off) { return i(43, base, rt, off); }
constexpr u32 swr(u32 rt, u32 base, u32 off) { return i(46, base, rt, off); }

}  // namespace mips
