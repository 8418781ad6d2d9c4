// Mixes four numbers into one below 10007.
return (argument0 * 31 + argument1 * 7 + argument2 - argument3) mod 10007;
