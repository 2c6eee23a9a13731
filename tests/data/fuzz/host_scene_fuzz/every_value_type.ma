//Maya ASCII 2025 scene
//Name: every_value_type.ma
//Codeset: UTF-8
requires maya "2025";
currentUnit -l centimeter -a degree -t film;
fileInfo "application" "maya";
createNode transform -n "box";
	rename -uid "11111111-2222-3333-4444-555555555555";
	addAttr -ci true -ln "pose" -dt "matrix";
	addAttr -ci true -ln "labels" -dt "stringArray";
	addAttr -ci true -ln "counts" -dt "Int32Array";
	addAttr -ci true -ln "weight" -at "double" -min 0 -max 10 -dv 1;
	addAttr -ci true -ln "mode" -at "enum" -en "off:on:auto";
	setAttr ".t" -type "double3" 1.5 -2 3.25;
	setAttr ".r" -type "double3" 0 45 0;
	setAttr ".ro" 3;
	setAttr ".v" no;
	setAttr ".pose" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 4 5 6 1;
	setAttr ".labels" -type "stringArray" 3 "a" "b c" "d\"e" ;
	setAttr ".counts" -type "Int32Array" 4 1 -2 3 40000 ;
	setAttr ".weight" 2.5;
	setAttr ".mode" 2;
createNode mesh -n "boxShape" -p "box";
	setAttr -k off ".v";
	setAttr ".iog[0].og[0].gcl" -type "componentList" 1 "f[0:1]";
	setAttr ".uvst[0].uvsn" -type "string" "map1";
	setAttr -s 4 ".uvst[0].uvsp[0:3]" -type "float2" 0 0 1 0 1 1 0 1;
	setAttr ".cuvs" -type "string" "map1";
	setAttr -s 4 ".vt[0:3]"  -0.5 0 0.5 0.5 0 0.5 -0.5 0 -0.5
		 0.5 0 -0.5;
	setAttr -s 5 ".ed[0:4]"  0 1 0 0 2 0 1 3 0 2 3 0 1 2 1;
	setAttr -s 6 ".n[0:5]" -type "float3"  0 1 0 0 1 0 0 1 0 0 1 0 0 1 0 0 1 0;
	setAttr -s 2 -ch 6 ".fc[0:1]" -type "polyFaces" 
		f 3 0 4 -2
		mu 0 3 0 1 2
		f 3 -5 2 -4
		mu 0 3 2 1 3;
createNode transform -n "lens";
createNode camera -n "lensShape" -p "lens";
	setAttr -k off ".v";
	setAttr ".cap" -type "double2" 1.4 0.9;
	setAttr ".fl" 50;
createNode lambert -n "paint";
	setAttr ".c" -type "float3" 0.2 0.4 0.6;
createNode file -n "tex";
	setAttr ".ftn" -type "string" "images/a b.png";
connectAttr "tex.oa" "paint.dc";
// End of every_value_type.ma
