Creator "igraph version 0.10.4 Mon Jan  4 2027"
Version 1
graph
[
  directed 1
  node
  [
    id 0
    name "a"
    group 3
  ]
  node
  [
    id 1
    name "b&#233;"
  ]
  edge
  [
    source 0
    target 1
    weight 2.5
    graphics [ fill "#00ff00" width 2 ]
  ]
]
