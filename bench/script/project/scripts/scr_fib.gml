// The n-th Fibonacci number, by plain recursion.
if (argument0 < 2) return argument0;
return scr_fib(argument0 - 1) + scr_fib(argument0 - 2);
