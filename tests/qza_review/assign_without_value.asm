; "x =" with its value left out: the name is plain, so the message says the value is missing
        .org $2000
x =
        RTS
