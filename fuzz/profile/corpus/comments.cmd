// comment
[A] /* block
across */
k/**/ey = v // tail
"quoted // [B]
x=1
