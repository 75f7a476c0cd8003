qwm.mxa
mesh.dat
general.inp
gmech.inp
qwm.out
gmech.out
error.out
