import { createContext } from 'react';
import type { SignInClient } from './signInClient';

export const SignInContext = createContext<SignInClient | null>(null);
