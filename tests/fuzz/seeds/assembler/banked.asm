.org $2000
JSR fn ; note: calls bank A
_fn: RTS
.bank A
fn: RTS
.org $02E2
.word fn
.org $02E2
.word _fn
.org $02E0
.word $2000
