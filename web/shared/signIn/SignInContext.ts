import { createContext } from 'react';
import type { SignInClient } from '../../data/signIn/signInClient';

export const SignInContext = createContext<SignInClient | null>(null);
