a.mxa
mesh
