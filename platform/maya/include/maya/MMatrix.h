#pragma once
#include <maya/MStatus.h>
#include <maya/MTypes.h>

// A 4x4 matrix of doubles. Points are row vectors multiplied on the left
// (p' = p * M), so the translation is in the last row.
class TOVRA_HOST_API MMatrix {
public:
    MMatrix();
    explicit MMatrix(const double m[4][4]);

    double operator()(unsigned int row, unsigned int col) const { return matrix[row][col]; }
    double& operator()(unsigned int row, unsigned int col) { return matrix[row][col]; }
    const double* operator[](unsigned int row) const { return matrix[row]; }
    double* operator[](unsigned int row) { return matrix[row]; }
    MStatus get(double dest[4][4]) const;
    MMatrix operator*(const MMatrix& right) const;
    MMatrix& operator*=(const MMatrix& right);
    bool operator==(const MMatrix& other) const;
    bool operator!=(const MMatrix& other) const { return !(*this == other); }
    bool isEquivalent(const MMatrix& other, double tolerance = 1.0e-10) const;
    MMatrix transpose() const;
    // The identity for a singular matrix.
    MMatrix inverse() const;
    double det4x4() const;
    MMatrix& setToIdentity();
    bool isSingular() const;

    static const MMatrix identity;

    double matrix[4][4];
};
