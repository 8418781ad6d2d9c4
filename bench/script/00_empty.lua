-- Nothing but the start-up of the interpreter.
print("ready")
