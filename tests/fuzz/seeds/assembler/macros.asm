.macro setb %1, %2
    LDA #%2
    STA %1
.org later
start: setb $80, 5
  .string Don't ; note
  CMP #';'
  BNE start
.cloaked_segment $A000 none
  NOP
.cloaked_segment_end
.code_regions $2000-$20FF, $2100-$2FFF
.shadow_ranges $C000-$CFFF
.space 4
later = $2000
