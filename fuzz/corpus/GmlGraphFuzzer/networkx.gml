graph [
  node [
    id 0
    label "Acciaiuoli"
    graphics [
      x 0.0
      y 2.5
      w 3.0
      h 3.0
      fill "#102030"
    ]
  ]
  node [
    id 1
    label "Medici"
    graphics [
      x 1.0
      y 2.5
      w 3.0
      h 3.0
      fill "#102030"
    ]
  ]
  node [
    id 2
    label "Castellani"
    graphics [
      x 2.0
      y 2.5
      w 3.0
      h 3.0
      fill "#102030"
    ]
  ]
  node [
    id 3
    label "Peruzzi"
    graphics [
      x 3.0
      y 2.5
      w 3.0
      h 3.0
      fill "#102030"
    ]
  ]
  node [
    id 4
    label "Strozzi"
    graphics [
      x 4.0
      y 2.5
      w 3.0
      h 3.0
      fill "#102030"
    ]
  ]
  node [
    id 5
    label "Barbadori"
    graphics [
      x 5.0
      y 2.5
      w 3.0
      h 3.0
      fill "#102030"
    ]
  ]
  node [
    id 6
    label "Ridolfi"
    graphics [
      x 6.0
      y 2.5
      w 3.0
      h 3.0
      fill "#102030"
    ]
  ]
  node [
    id 7
    label "Tornabuoni"
    graphics [
      x 7.0
      y 2.5
      w 3.0
      h 3.0
      fill "#102030"
    ]
  ]
  node [
    id 8
    label "Albizzi"
    graphics [
      x 8.0
      y 2.5
      w 3.0
      h 3.0
      fill "#102030"
    ]
  ]
  node [
    id 9
    label "Salviati"
    graphics [
      x 9.0
      y 2.5
      w 3.0
      h 3.0
      fill "#102030"
    ]
  ]
  node [
    id 10
    label "Pazzi"
    graphics [
      x 10.0
      y 2.5
      w 3.0
      h 3.0
      fill "#102030"
    ]
  ]
  node [
    id 11
    label "Bischeri"
    graphics [
      x 11.0
      y 2.5
      w 3.0
      h 3.0
      fill "#102030"
    ]
  ]
  node [
    id 12
    label "Guadagni"
    graphics [
      x 12.0
      y 2.5
      w 3.0
      h 3.0
      fill "#102030"
    ]
  ]
  node [
    id 13
    label "Ginori"
    graphics [
      x 13.0
      y 2.5
      w 3.0
      h 3.0
      fill "#102030"
    ]
  ]
  node [
    id 14
    label "Lamberteschi"
    graphics [
      x 14.0
      y 2.5
      w 3.0
      h 3.0
      fill "#102030"
    ]
  ]
  edge [
    source 0
    target 1
  ]
  edge [
    source 1
    target 5
  ]
  edge [
    source 1
    target 6
  ]
  edge [
    source 1
    target 7
  ]
  edge [
    source 1
    target 8
  ]
  edge [
    source 1
    target 9
  ]
  edge [
    source 2
    target 3
  ]
  edge [
    source 2
    target 4
  ]
  edge [
    source 2
    target 5
  ]
  edge [
    source 3
    target 4
  ]
  edge [
    source 3
    target 11
  ]
  edge [
    source 4
    target 6
  ]
  edge [
    source 4
    target 11
  ]
  edge [
    source 6
    target 7
  ]
  edge [
    source 7
    target 12
  ]
  edge [
    source 8
    target 13
  ]
  edge [
    source 8
    target 12
  ]
  edge [
    source 9
    target 10
  ]
  edge [
    source 11
    target 12
  ]
  edge [
    source 12
    target 14
  ]
]
