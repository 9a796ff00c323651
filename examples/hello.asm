; hello.asm: prints a greeting on the simulator's console and ends the run with status 0.
;
; The flat simulator machine prints every byte written to CONSOLE and ends the run with the
; byte written to EXIT as its status. Assemble and run it by hand (after `make run` or `make
; build` has put qza and qzs in bin/osx; `make test` checks that it prints HELLO, WORLD!):
;     mkdir -p build/examples
;     bin/osx/qza -o build/examples/hello.xex examples/hello.asm
;     bin/osx/qzs -d build/examples/hello.xex

CONSOLE = $D5F0
EXIT    = $D5F1

        .org $2000
start:  LDX #0
loop:   LDA message,X       ; the text ends with a zero byte
        BEQ done
        STA CONSOLE
        INX
        BNE loop
done:   LDA #$0A            ; line feed
        STA CONSOLE
        LDA #0
        STA EXIT
        RTS

message: .string "HELLO, WORLD!"
